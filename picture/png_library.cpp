// SPDX-License-Identifier: GPL-2.0-or-later
// libpng, with zlib and libm under it, would cost every start of the programs
// about a quarter of a millisecond to load, though most pictures are BMPs.
// So it is not linked: the reader calls the libpng functions below, each of
// which passes the call on to the library's own, which OpenPngLibrary has
// looked up. Their declarations are libpng's header's, so each one is checked
// against the library's own type. A function the reader starts to use is one
// more line here, or the programs do not link.

#include "picture/png_library.hpp"

#include "base/shared_library.hpp"

#include <png.h>

namespace {

constexpr const char* kPngLibrary = VT_PNG_SONAME;
constexpr const char* kPngPurpose = "the PNG library";

void* pngLibrary = nullptr;

} // namespace

void OpenPngLibrary() {
    if (pngLibrary == nullptr) {
        pngLibrary = OpenLibraryOrStop(kPngLibrary, kPngPurpose);
    }
}

namespace {

// The library's own function of that name.
template <typename Function> Function Own(const char* name) {
    OpenPngLibrary();
    return FindFunctionOrStop<Function>(pngLibrary, name, kPngLibrary, kPngPurpose);
}

} // namespace

// Each looks its function up on its first call; the run is single-threaded.
#define VT_PASS_ON(name) static const auto own = Own<decltype(&name)>(#name)

png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                   png_error_ptr error_fn, png_error_ptr warn_fn) {
    VT_PASS_ON(png_create_read_struct);
    return own(user_png_ver, error_ptr, error_fn, warn_fn);
}

png_infop png_create_info_struct(png_const_structrp png_ptr) {
    VT_PASS_ON(png_create_info_struct);
    return own(png_ptr);
}

void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr,
                             png_infopp end_info_ptr_ptr) {
    VT_PASS_ON(png_destroy_read_struct);
    own(png_ptr_ptr, info_ptr_ptr, end_info_ptr_ptr);
}

void png_error(png_const_structrp png_ptr, png_const_charp error_message) {
    VT_PASS_ON(png_error);
    own(png_ptr, error_message);
    __builtin_unreachable(); // libpng's png_error does not return
}

void png_longjmp(png_const_structrp png_ptr, int val) {
    VT_PASS_ON(png_longjmp);
    own(png_ptr, val);
    __builtin_unreachable(); // nor does png_longjmp
}

png_voidp png_get_error_ptr(png_const_structrp png_ptr) {
    VT_PASS_ON(png_get_error_ptr);
    return own(png_ptr);
}

png_voidp png_get_io_ptr(png_const_structrp png_ptr) {
    VT_PASS_ON(png_get_io_ptr);
    return own(png_ptr);
}

size_t png_get_rowbytes(png_const_structrp png_ptr, png_const_inforp info_ptr) {
    VT_PASS_ON(png_get_rowbytes);
    return own(png_ptr, info_ptr);
}

void png_read_info(png_structrp png_ptr, png_inforp info_ptr) {
    VT_PASS_ON(png_read_info);
    own(png_ptr, info_ptr);
}

void png_read_row(png_structrp png_ptr, png_bytep row, png_bytep display_row) {
    VT_PASS_ON(png_read_row);
    own(png_ptr, row, display_row);
}

void png_read_end(png_structrp png_ptr, png_inforp info_ptr) {
    VT_PASS_ON(png_read_end);
    own(png_ptr, info_ptr);
}

void png_set_chunk_malloc_max(png_structrp png_ptr, png_alloc_size_t user_chunk_cache_max) {
    VT_PASS_ON(png_set_chunk_malloc_max);
    own(png_ptr, user_chunk_cache_max);
}

void png_set_crc_action(png_structrp png_ptr, int crit_action, int ancil_action) {
    VT_PASS_ON(png_set_crc_action);
    own(png_ptr, crit_action, ancil_action);
}

void png_set_keep_unknown_chunks(png_structrp png_ptr, int keep, png_const_bytep chunk_list,
                                 int num_chunks) {
    VT_PASS_ON(png_set_keep_unknown_chunks);
    own(png_ptr, keep, chunk_list, num_chunks);
}

jmp_buf* png_set_longjmp_fn(png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) {
    VT_PASS_ON(png_set_longjmp_fn);
    return own(png_ptr, longjmp_fn, jmp_buf_size);
}

void png_set_read_fn(png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn) {
    VT_PASS_ON(png_set_read_fn);
    own(png_ptr, io_ptr, read_data_fn);
}

void png_set_user_limits(png_structrp png_ptr, png_uint_32 user_width_max,
                         png_uint_32 user_height_max) {
    VT_PASS_ON(png_set_user_limits);
    own(png_ptr, user_width_max, user_height_max);
}

#undef VT_PASS_ON
