#pragma once

#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <functional>
#include <memory>

// How a run-time condition asks the user for its value. The dialog itself
// belongs to the parameter set-up; the data filter reaches it only through
// this interface and its factory: Display edits the condition's run-time
// settings (never bIsRuntime) and returns once the dialog has closed.
class dlgDynamicParametersSetup {
public:
    virtual ~dlgDynamicParametersSetup() = default;
    virtual void Display(const DID_UdadezodEro::QueryConditionRef &condition) = 0;

    using Factory = std::function<std::unique_ptr<dlgDynamicParametersSetup>()>;
    // A new dialog for one use; nullptr while no factory is installed.
    static std::unique_ptr<dlgDynamicParametersSetup> Create();
    static void SetFactory(Factory factory);
};
