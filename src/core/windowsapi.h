#pragma once

// The Windows API for the few calls that Qt does not wrap, without the min and
// max macros that would break std::min and std::max. Nothing elsewhere.
#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
