/*
 * Hands out a mesh converter through its base type, so the caller gets a
 * KIVDUXCoplanarTriangleMerger without naming it and owns the object returned. Null comes back
 * both when the allocation fails and when an exception is caught, so the caller must test it
 * before use.
 */
#include "KIVDUXMeshToBSPConverter.h"

#include "KIVDUXCoplanarTriangleMerger.h"
#include "KIVPYXOutput.h"
#include <exception>
#include <new>

KIVDUXMeshToBSPConverter::KIVDUXMeshToBSPConverter() = default;
KIVDUXMeshToBSPConverter::KIVDUXMeshToBSPConverter(const KIVDUXMeshToBSPConverter&) {}
KIVDUXMeshToBSPConverter& KIVDUXMeshToBSPConverter::operator=(const KIVDUXMeshToBSPConverter&) { return *this; }
KIVDUXMeshToBSPConverter::~KIVDUXMeshToBSPConverter() = default;

KIVDUXMeshToBSPConverter* KIVCreateInstanceOfBrepToBSPConverter(const KIVIPolyMesh* mesh,
                                                                 KIVDUXBSPObjectFactory* factory) {
  // Nothing may leave the library as an exception: the host gets null and the trace says why.
  try {
    return new (std::nothrow) KIVDUXCoplanarTriangleMerger(mesh, factory);
  } catch (...) {
    KIVPYXOutput::GetOut() << "KIVCreateInstanceOfBrepToBSPConverter" << " : @@@@@ Exception caught" << KIVPYXEndl;
    return nullptr;
  }
}
