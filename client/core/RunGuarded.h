#pragma once

// Nothing may leave a Qt slot or event handler: the handlers of the main
// window and of every page run their body through RunGuarded, which shows an
// escaping error in an error box (through the prompter) and returns false.

#include "core/Prompter.h"
#include "variant/Error.h"

#include <exception>
#include <utility>

namespace harkel {

template <typename Body>
bool RunGuarded(Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        Prompter().MessageDlg(CurrentExceptionText(), TMsgDlgType::mtError, mbOKOnly);
    }
    return false;
}

} // namespace harkel
