// The media libraries' functions that the decoders call, as one table that
// the codec module (modules/CodecModule.cpp) fills. Only the platform layer
// includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kivo {

// The single list of library functions in the table. It takes the name of another macro, X, and
// applies it to each entry, so whoever expands it decides what an entry turns into. The order here
// is the order of the fields in TCodecLibrary, and code built against a different order would call
// the wrong function through a field. CodecLibraryVersion is computed from the library headers and
// the leading 1u, not from this list: adding an entry changes the size of the table but not that
// number, and swapping two entries changes neither.
#define KIVO_CODEC_FUNCTIONS(X)                                                                    \
    X(av_log_set_level)                                                                            \
    X(av_dict_set)                                                                                 \
    X(av_dict_free)                                                                                \
    X(av_find_input_format)                                                                        \
    X(av_find_best_stream)                                                                         \
    X(av_read_frame)                                                                               \
    X(avformat_open_input)                                                                         \
    X(avformat_find_stream_info)                                                                   \
    X(avformat_seek_file)                                                                          \
    X(avformat_close_input)                                                                        \
    X(avcodec_find_decoder)                                                                        \
    X(avcodec_alloc_context3)                                                                      \
    X(avcodec_parameters_to_context)                                                               \
    X(avcodec_open2)                                                                               \
    X(avcodec_free_context)                                                                        \
    X(avcodec_send_packet)                                                                         \
    X(avcodec_receive_frame)                                                                       \
    X(avcodec_flush_buffers)                                                                       \
    X(av_packet_alloc)                                                                             \
    X(av_packet_free)                                                                              \
    X(av_packet_unref)                                                                             \
    X(av_frame_alloc)                                                                              \
    X(av_frame_free)                                                                               \
    X(av_frame_unref)                                                                              \
    X(av_channel_layout_default)                                                                   \
    X(av_channel_layout_copy)                                                                      \
    X(av_channel_layout_compare)                                                                   \
    X(av_channel_layout_uninit)                                                                    \
    X(swresample_version)                                                                          \
    X(swr_alloc_set_opts2)                                                                         \
    X(swr_init)                                                                                    \
    X(swr_get_out_samples)                                                                         \
    X(swr_convert)                                                                                 \
    X(swr_free)                                                                                    \
    X(swscale_version)                                                                             \
    X(sws_getCachedContext)                                                                        \
    X(sws_scale)                                                                                   \
    X(sws_freeContext)

// The table's layout changes with the list and with the libraries' headers.
inline constexpr uint32_t CodecLibraryVersion =
    1u ^ (static_cast<uint32_t>(LIBAVCODEC_VERSION_INT) << 1) ^
    (static_cast<uint32_t>(LIBAVFORMAT_VERSION_INT) << 3) ^
    (static_cast<uint32_t>(LIBAVUTIL_VERSION_INT) << 5) ^
    (static_cast<uint32_t>(LIBSWRESAMPLE_VERSION_INT) << 7) ^
    (static_cast<uint32_t>(LIBSWSCALE_VERSION_INT) << 9);

// A plain aggregate of function pointers, one per list entry, each bearing the name of its
// function, so a call through a table reads like the direct call with the table in front. The
// fields have no initializers: a table declared without braces holds indeterminate pointers, while
// one made with {} starts with null ones.
struct TCodecLibrary {
// Takes the pointer type from the library's own declaration, so a signature that differs in the
// headers changes the field with it. For example, av_frame_alloc gives a field av_frame_alloc of
// type AVFrame* (*)(void). The operand of decltype is not evaluated, so the struct by itself
// creates no link-time reference to the libraries. The leading :: names the global function and
// keeps it apart from the field being declared under the same name.
#define KIVO_CODEC_FIELD(name) decltype(&::name) name;
    // No semicolon follows because each expansion brings its own.
    KIVO_CODEC_FUNCTIONS(KIVO_CODEC_FIELD)
#undef KIVO_CODEC_FIELD
};

// The module's file and its exported function (const TCodecLibrary* (uint32_t, size_t)).
inline constexpr const char* CodecModuleFile = "libkivo_codecs.so";
// A symbol found by a string carries no type, so the compiler can't compare the two sides: the
// function and the pointer it is called through must agree on the signature given above. The name
// is unmangled, which calls for C linkage on the exported function.
inline constexpr const char* CodecModuleEntry = "kivo_codec_library";

} // namespace kivo
