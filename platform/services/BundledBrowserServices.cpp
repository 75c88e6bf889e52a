/*
 * Supplies the default services by handing a D-Bus browser client to the general factory.
 */
#include "components/browseraccess/DBusBrowserAccess.h"
#include "platform/services/RealServices.h"

namespace pandrel {

std::unique_ptr<RealServices> makeRealServices()
{
    return makeRealServices(std::make_unique<DBusBrowserAccess>());
}

} // namespace pandrel
