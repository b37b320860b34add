// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QString>

// The program's resources by number, as Resource.h names them.

// A string of the string table; empty when there is no such string.
QString LoadResourceString(int id);

// An icon holding all its sizes; null when there is no such icon.
QIcon LoadResourceIcon(int id);
