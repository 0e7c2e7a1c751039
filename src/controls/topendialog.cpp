/*
 * Lets one program-wide hook answer a file dialog when it is set and shows the backend's dialog
 * otherwise; SetHook returns the previous hook, so a caller can restore it.
 */
#include "controls/topendialog.h"

#include <utility>

namespace {
TOpenDialog::Hook &currentHook()
{
    static TOpenDialog::Hook hook;
    return hook;
}
} // namespace

TOpenDialog::Hook TOpenDialog::SetHook(Hook hook)
{
    return std::exchange(currentHook(), std::move(hook));
}

bool TOpenDialog::Execute(TForm &owner)
{
    if (const Hook &hook = currentHook())
        return hook(*this);
    return run(owner);
}
