#include "src/logic/logic/InstallerItem.h"

#include "src/install/IInstallerExecutor.h"

namespace Orvane {

InstallerItem::InstallerItem() = default;
InstallerItem::InstallerItem(InstallerItem&&) noexcept = default;
InstallerItem& InstallerItem::operator=(InstallerItem&&) noexcept = default;
InstallerItem::~InstallerItem() = default;

}  // namespace Orvane
