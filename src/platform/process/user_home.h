// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

// The folder under which the program keeps a user's files. $HOME when it is
// set and not empty; else the home folder the user database gives for `uid`,
// as the XDG base directory rules expect (Qt would answer "/" there, which a
// normal user cannot write); else "/".
QString HomeFolderFor(const QByteArray& homeVariable, uid_t uid);

// HomeFolderFor with this process's $HOME and real user id.
QString UserHomeFolder();
