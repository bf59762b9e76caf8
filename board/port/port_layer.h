#pragma once
// The port layer is the board library's own: the program and the tool see
// it through board/board_link.h, board/port_diagnosis.h and
// board/port_discovery.h. Only the library and its tests are built with
// PELIDROME_PORT_LAYER.
#ifndef PELIDROME_PORT_LAYER
#error "board/port/ is internal to the board library: include board/board_link.h instead"
#endif
