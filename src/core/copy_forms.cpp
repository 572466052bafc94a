/*
 * Quotes the colour code once, then builds each mode's text around it.
 */
#include "core/copy_forms.h"

namespace vimbo {

std::optional<Text> WrapColorCode(TextView colorMode, TextView rrggbb) {
  const Text quoted = u"\"" + Text(rrggbb) + u"\"";
  if (colorMode == u"0") return quoted;
  if (colorMode == u"1") return u"color=" + quoted;
  if (colorMode == u"2") return u"bgcolor=" + quoted;
  // The opening tag alone; no closing tag is added.
  if (colorMode == u"3") return u"<font color=" + quoted + u">";
  return std::nullopt;
}

}  // namespace vimbo
