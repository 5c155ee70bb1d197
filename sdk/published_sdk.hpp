// The published host SDK in place of our own declarations. A build against it includes this
// header ahead of every source, and each sdk/*.hpp forwards here (see sdk/CMakeLists.txt), so
// the plug-in's sources are the same for both.
#pragma once

// Debian's Qt is not in a namespace of its own, as the host's Qt is: a few of its global string
// functions share their names with the SDK's (qstrncpy even its parameters, with C++ linkage
// against the SDK's C linkage). Qt's are renamed while its header is read, so everything else
// sees the SDK's. In the host's namespaced Qt the renamed declarations are simply unused.
#ifdef __cplusplus
#define qstrlen qt_qstrlen
#define qstrdup qt_qstrdup
#define qstrncmp qt_qstrncmp
#define qstrncpy qt_qstrncpy
#define qsnprintf qt_qsnprintf
#define qvsnprintf qt_qvsnprintf
#include <QtCore/qbytearray.h>
#undef qstrlen
#undef qstrdup
#undef qstrncmp
#undef qstrncpy
#undef qsnprintf
#undef qvsnprintf

// The plug-in reads its rules through the C library on purpose.
#define USE_DANGEROUS_FUNCTIONS
#define USE_STANDARD_FILE_FUNCTIONS
#include <pro.h>

#include <auto.hpp>
#include <bytes.hpp>
#include <idp.hpp>
#include <kernwin.hpp>
#include <loader.hpp>
#include <segment.hpp>
#endif
