# The imaging module's own sources (the front, the readers, the decoders it links itself), for the
# module and for the fuzz target that builds the same code under the sanitizers. Paths are from
# the project's root.
set(KORVANE_IMAGING_SOURCES
    imaging/gfl_ax.cpp imaging/jpeg.cpp imaging/pixels.cpp imaging/targa.cpp
    imaging/stb_image_impl.cpp imaging/decoders.cpp imaging/further_front.cpp
    imaging/readers/reader_set.cpp imaging/readers/jpeg_reader.cpp
    imaging/readers/webp_reader.cpp imaging/readers/heif_reader.cpp
    imaging/readers/jxl_reader.cpp imaging/readers/targa_reader.cpp
    imaging/readers/qt_reader.cpp)
