#include "core/app/UnhandledExceptionRouter.h"

#include "core/app/tbDuzuzaririr.h"
#include "platform/UnhandledException.h"

namespace UnhandledExceptionRouter {

bool Guard(const std::function<void()> &work)
{
    // The application object registers itself as the handler of the platform's
    // one path for escaped exceptions when it is first reached.
    App();
    return UnhandledException::Guard(work);
}

}  // namespace UnhandledExceptionRouter
