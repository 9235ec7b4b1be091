/*
 * Ties the scratch rationals to the evaluator's lifetime, from construction to destruction.
 */
#include "KIVDUXBSPPredicatesEvaluator.h"

#include "KIVDUXBSPPredicatesEvaluatorScratch.h"

KIVDUXBSPPredicatesEvaluator::KIVDUXBSPPredicatesEvaluator() : m_Scratch(new Scratch) {}

KIVDUXBSPPredicatesEvaluator::~KIVDUXBSPPredicatesEvaluator() { delete m_Scratch; }
