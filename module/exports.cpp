// SPDX-License-Identifier: Apache-2.0
// The shared library's own translation unit: the exported entries come from the
// module's core library, linked in whole.
