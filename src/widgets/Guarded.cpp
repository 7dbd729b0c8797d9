/*
 * Runs a handler and turns a PlatformError or a standard exception into an error box, and a silent
 * abort into nothing. Only a normal return gives true.
 */
#include "widgets/Guarded.h"

#include "platform/Errors.h"
#include "widgets/MessageBoxes.h"

#include <exception>

bool runGuarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const SilentAbort &) {
    } catch (const PlatformError &error) {
        MessageBoxes::showError(error.message());
    } catch (const std::exception &error) {
        MessageBoxes::showError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
