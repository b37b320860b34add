// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The interface screen readers see for a CHexView (installed by the view's
// constructor): the visible rows as children, the cursor as the value.
QAccessibleInterface* HexViewAccessibleFactory(const QString& className, QObject* object);
