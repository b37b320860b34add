// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAction;

// Screen readers name the item of `action` `name`, not its text: "Detect"
// for "&Detect...", whose dots they would read out. The action sits in one
// QMenu, and the name is given before the menu is first shown.
void SetMenuItemAccessibleName(QAction& action, const QString& name);
