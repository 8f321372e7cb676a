// SPDX-License-Identifier: Apache-2.0
#include "module/framework/data_source.h"

// Only the meta-object code of TDataSource lives here.
