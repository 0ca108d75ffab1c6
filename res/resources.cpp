#include "res/resources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE names a function in the global namespace, so it cannot sit inside one.
static void RegisterOrvaneResources() { Q_INIT_RESOURCE(orvane); }

void InitOrvaneResources() {
    static std::once_flag once;
    std::call_once(once, RegisterOrvaneResources);
}
