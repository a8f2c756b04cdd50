#pragma once
// FFmpeg's libraries (libavformat, libavcodec, libavutil, libswscale) are
// loaded the first time a video is read or written, not with the program:
// with what they link they are about 80 shared libraries and a twentieth of
// a second of every start. The sources that call FFmpeg include this header
// after FFmpeg's own headers: a call of a function named below goes through
// the symbol of the loaded libraries, with the type the header declares.
// Nothing may call them before load() succeeded: the openers check it, and
// the cleanups return early while nothing was loaded.

class FFmpegLibraries {
public:
    // Loads the four libraries once; false (logged once) when one of them
    // cannot be loaded.
    static bool load();
    // Whether they were loaded, without loading them.
    static bool loaded();
    // The loaded libraries' function of that name; a missing one ends the
    // program with its name.
    static void* function(const char* name);
};

#define VESK_FFMPEG_FUNCTION(name)                                                                                   \
    (*reinterpret_cast<decltype(&::name)>([] {                                                                      \
        static void* const entry = FFmpegLibraries::function(#name);                                                \
        return entry;                                                                                                \
    }()))

// Every FFmpeg function the video sources call.
#define av_buffer_create VESK_FFMPEG_FUNCTION(av_buffer_create)
#define av_dict_free VESK_FFMPEG_FUNCTION(av_dict_free)
#define av_frame_alloc VESK_FFMPEG_FUNCTION(av_frame_alloc)
#define av_frame_clone VESK_FFMPEG_FUNCTION(av_frame_clone)
#define av_frame_free VESK_FFMPEG_FUNCTION(av_frame_free)
#define av_frame_get_buffer VESK_FFMPEG_FUNCTION(av_frame_get_buffer)
#define av_frame_make_writable VESK_FFMPEG_FUNCTION(av_frame_make_writable)
#define av_frame_unref VESK_FFMPEG_FUNCTION(av_frame_unref)
#define av_freep VESK_FFMPEG_FUNCTION(av_freep)
#define av_image_check_size VESK_FFMPEG_FUNCTION(av_image_check_size)
#define av_image_fill_arrays VESK_FFMPEG_FUNCTION(av_image_fill_arrays)
#define av_image_get_buffer_size VESK_FFMPEG_FUNCTION(av_image_get_buffer_size)
#define av_interleaved_write_frame VESK_FFMPEG_FUNCTION(av_interleaved_write_frame)
#define av_malloc VESK_FFMPEG_FUNCTION(av_malloc)
#define av_opt_set_int VESK_FFMPEG_FUNCTION(av_opt_set_int)
#define av_packet_alloc VESK_FFMPEG_FUNCTION(av_packet_alloc)
#define av_packet_free VESK_FFMPEG_FUNCTION(av_packet_free)
#define av_packet_rescale_ts VESK_FFMPEG_FUNCTION(av_packet_rescale_ts)
#define av_packet_unref VESK_FFMPEG_FUNCTION(av_packet_unref)
#define av_read_frame VESK_FFMPEG_FUNCTION(av_read_frame)
#define av_strerror VESK_FFMPEG_FUNCTION(av_strerror)
#define av_write_trailer VESK_FFMPEG_FUNCTION(av_write_trailer)
#define avcodec_alloc_context3 VESK_FFMPEG_FUNCTION(avcodec_alloc_context3)
#define avcodec_find_decoder VESK_FFMPEG_FUNCTION(avcodec_find_decoder)
#define avcodec_find_encoder VESK_FFMPEG_FUNCTION(avcodec_find_encoder)
#define avcodec_free_context VESK_FFMPEG_FUNCTION(avcodec_free_context)
#define avcodec_get_name VESK_FFMPEG_FUNCTION(avcodec_get_name)
#define avcodec_open2 VESK_FFMPEG_FUNCTION(avcodec_open2)
#define avcodec_parameters_from_context VESK_FFMPEG_FUNCTION(avcodec_parameters_from_context)
#define avcodec_parameters_to_context VESK_FFMPEG_FUNCTION(avcodec_parameters_to_context)
#define avcodec_receive_frame VESK_FFMPEG_FUNCTION(avcodec_receive_frame)
#define avcodec_receive_packet VESK_FFMPEG_FUNCTION(avcodec_receive_packet)
#define avcodec_send_frame VESK_FFMPEG_FUNCTION(avcodec_send_frame)
#define avcodec_send_packet VESK_FFMPEG_FUNCTION(avcodec_send_packet)
#define avformat_alloc_output_context2 VESK_FFMPEG_FUNCTION(avformat_alloc_output_context2)
#define avformat_close_input VESK_FFMPEG_FUNCTION(avformat_close_input)
#define avformat_find_stream_info VESK_FFMPEG_FUNCTION(avformat_find_stream_info)
#define avformat_free_context VESK_FFMPEG_FUNCTION(avformat_free_context)
#define avformat_new_stream VESK_FFMPEG_FUNCTION(avformat_new_stream)
#define avformat_open_input VESK_FFMPEG_FUNCTION(avformat_open_input)
#define avformat_write_header VESK_FFMPEG_FUNCTION(avformat_write_header)
#define avio_closep VESK_FFMPEG_FUNCTION(avio_closep)
#define avio_flush VESK_FFMPEG_FUNCTION(avio_flush)
#define avio_open VESK_FFMPEG_FUNCTION(avio_open)
#define sws_alloc_context VESK_FFMPEG_FUNCTION(sws_alloc_context)
#define sws_freeContext VESK_FFMPEG_FUNCTION(sws_freeContext)
#define sws_getContext VESK_FFMPEG_FUNCTION(sws_getContext)
#define sws_init_context VESK_FFMPEG_FUNCTION(sws_init_context)
#define sws_scale VESK_FFMPEG_FUNCTION(sws_scale)
#define sws_scale_frame VESK_FFMPEG_FUNCTION(sws_scale_frame)
