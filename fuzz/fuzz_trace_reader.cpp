// Fuzz target: any bytes as a trace file. The reader must end every input
// with an event stream, a clean end or an error naming where it failed, and
// never read outside its input or fault; the events it hands out must hold
// the sizes their kinds promise.
#include <cstdint>
#include <cstdlib>

#include "trace/TraceFormat.h"
#include "trace/TraceReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trace::TraceReader reader;
    reader.OpenMemory(data, size);
    trace::Event event;
    trace::TraceReader::Status status;
    while ((status = reader.Next(event)) == trace::TraceReader::kEvent) {
        if (event.kind == trace::kBufferPixels &&
            event.v[5] + static_cast<uint64_t>(event.bytes.size()) >
                trace::BufferBytes(event.I(1), event.I(2), event.I(3))) {
            std::abort();
        }
        if (event.pointCount > trace::kMaxPoints || event.points.size() != 8u * event.pointCount) std::abort();
        // Touch every byte handed out, so a view past the input is caught.
        volatile uint8_t sink = 0;
        for (char c : event.text[0]) sink = sink ^ static_cast<uint8_t>(c);
        for (char c : event.text[1]) sink = sink ^ static_cast<uint8_t>(c);
        for (char c : event.bytes) sink = sink ^ static_cast<uint8_t>(c);
        for (uint32_t k = 0; k < 2 * event.pointCount; ++k) sink = sink ^ static_cast<uint8_t>(event.Point(k));
    }
    if (status == trace::TraceReader::kError && reader.Error().empty()) std::abort();
    return 0;
}
