#pragma once

#include "platform/Component.h"

#include <QLoggingCategory>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcTip)

// Hintara.AFDlg: creating one shows the tip window modally and returns when
// the user has closed it; the object itself offers nothing.
class AFDlg final : public Component {
public:
    explicit AFDlg(const Services& services);
};

} // namespace pandrel
