#include "reports/params/dlgDynamicParametersSetup.h"

namespace {
dlgDynamicParametersSetup::Factory &factory()
{
    static dlgDynamicParametersSetup::Factory f;
    return f;
}
}  // namespace

std::unique_ptr<dlgDynamicParametersSetup> dlgDynamicParametersSetup::Create()
{
    return factory() ? factory()() : nullptr;
}

void dlgDynamicParametersSetup::SetFactory(Factory f)
{
    factory() = std::move(f);
}
