#include "ConsoleOperator.h"

#include "DialogItem.h"

namespace {

// Each thread that runs dialogs has its own: the console program's
// production line answers for every port apart.
thread_local ConsoleOperator* g_consoleOperator = nullptr;  // not owned

}  // namespace

void InstallConsoleOperator(ConsoleOperator* consoleOperator) {
    g_consoleOperator = consoleOperator;
}

ConsoleOperator* InstalledConsoleOperator() {
    return g_consoleOperator;
}

void NotifyControlChanged(DialogItem& item) {
    if (g_consoleOperator != nullptr && item.dialog != nullptr) {
        g_consoleOperator->OnControlChanged(*item.dialog, item.id);
    }
}
