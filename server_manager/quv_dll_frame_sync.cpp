#include "server_manager/quv_dll_frame_sync.h"
