#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXPerfo.h"
KIVDUX_INTERNAL_BEGIN

// Times one step of the stock with the performance spy, when there is one, from its
// construction to the end of the scope (or an earlier Stop), whatever the return taken.
class KIVVORNStockScopedTimer {
public:
  KIVVORNStockScopedTimer(KIVDUXPerfo* spy, const char* group, const char* name, int flag = 0)
      : m_Spy(spy), m_Group(group), m_Name(name) {
    if (m_Spy) m_Spy->StartTimer(m_Group, m_Name, flag);
  }
  ~KIVVORNStockScopedTimer() { Stop(); }
  KIVVORNStockScopedTimer(const KIVVORNStockScopedTimer&) = delete;
  KIVVORNStockScopedTimer& operator=(const KIVVORNStockScopedTimer&) = delete;

  void Stop() {
    if (m_Spy) m_Spy->StopTimer(m_Group, m_Name);
    m_Spy = nullptr;
  }

private:
  KIVDUXPerfo* m_Spy;
  const char* m_Group;
  const char* m_Name;
};
KIVDUX_INTERNAL_END
