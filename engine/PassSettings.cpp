/*
 * Gives the fixed word for a byte order.
 */
#include "PassSettings.h"

namespace vellomar {

const char* ByteOrderName(ByteOrder order) { return order == ByteOrder::Big ? "big" : "little"; }

} // namespace vellomar
