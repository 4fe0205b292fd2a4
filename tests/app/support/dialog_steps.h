// Scripted dialogs one step a dialog: each step runs once, when a dialog other than the one
// the last step ran on comes up (a dialog over it, or the same one again once that closes), so
// that a dialog's later idle points wait for the input its step queued. The hook removes
// itself after the last step.
#pragma once

#include "platform/user/dialog.h"

#include <memory>
#include <utility>
#include <vector>

namespace orvtest {

inline void ScriptDialogsInTurn(std::vector<ModalDialogHook> steps)
{
    struct State {
        std::vector<ModalDialogHook> steps;
        size_t next = 0;
        HWND last{};
    };
    auto state = std::make_shared<State>();
    state->steps = std::move(steps);
    SetModalDialogHook([state](HWND dlg) {
        if (dlg == state->last || state->next >= state->steps.size())
            return;
        state->last = dlg;
        const size_t step = state->next++;
        // The hook may be replaced by the step; the state lives on in this copy.
        auto keep = state;
        keep->steps[step](dlg);
        if (keep->next >= keep->steps.size())
            SetModalDialogHook(nullptr);
    });
}

}  // namespace orvtest
