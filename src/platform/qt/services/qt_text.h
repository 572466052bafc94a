// The program's texts and Qt's strings are both UTF-16: they convert unit
// for unit.
#pragma once

#include <QString>

#include "core/text.h"

namespace vimbo::qt {

inline QString ToQString(TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text FromQString(const QString& text) { return text.toStdU16String(); }

}  // namespace vimbo::qt
