// Lib_MTS: the transaction votes. Outside an object context they do nothing.
#pragma once

namespace support {

void MTS_SetComplete();
void MTS_SetAbort();

}  // namespace support
