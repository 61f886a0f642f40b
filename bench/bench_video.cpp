// Turning one decoded video frame (rows of blue-green-red pixels) into the
// opaque screen-sized image that the video overlay draws, as the player does
// it with OpenCV: reorder to red-green-blue, resize bilinearly to 1280×720,
// make an image of the pixels. Two ways are timed for each source size:
// - "rgb": the steps as they read, ending in a 24-bit RGB image converted to
//   the display's format;
// - "direct": resized first and converted straight into a display-format
//   surface. The display format stores each pixel as blue, green, red, alpha
//   bytes, so blue-green-red to blue-green-red-alpha is the same picture, and
//   a bilinear resize works per channel, so the order does not change a pixel.
#include "frame_samples.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <stdexcept>

namespace pelmarino {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// A frame with detail everywhere, so that nothing is cheaper than real video.
cv::Mat decoded_frame(int width, int height) {
    cv::Mat frame(height, width, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(frame, frame, cv::Size(5, 5), 0);
    return frame;
}

SurfacePtr convert_rgb(const cv::Mat& frame) {
    cv::Mat rgb;
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    cv::Mat sized;
    cv::resize(rgb, sized, cv::Size(kScreenWidth, kScreenHeight));
    SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(sized.data, sized.cols, sized.rows, 24,
                                                       static_cast<int>(sized.step),
                                                       SDL_PIXELFORMAT_RGB24));
    if (!view) {
        throw std::runtime_error(SDL_GetError());
    }
    return convert(*view, Alpha::opaque);
}

void convert_direct(const cv::Mat& frame, cv::Mat& sized, SDL_Surface& image) {
    cv::resize(frame, sized, cv::Size(image.w, image.h));
    cv::Mat pixels(image.h, image.w, CV_8UC4, image.pixels, static_cast<std::size_t>(image.pitch));
    cv::cvtColor(sized, pixels, cv::COLOR_BGR2BGRA);
}

// The two ways give the same picture; a benchmark of a wrong result is worth nothing.
bool same_picture(const cv::Mat& frame) {
    SurfacePtr a = convert_rgb(frame);
    SurfacePtr b = convert(*make_surface(kScreenWidth, kScreenHeight), Alpha::opaque);
    cv::Mat sized;
    convert_direct(frame, sized, *b);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (read_pixel(*a, x, y) != read_pixel(*b, x, y)) {
                return false;
            }
        }
    }
    return true;
}

void BM_VideoFrameConversion(benchmark::State& state) {
    const bool direct = state.range(0) == 1;
    const cv::Mat frame =
        decoded_frame(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    Platform platform;
    if (!same_picture(frame)) {
        state.SkipWithError("the two conversions give different pictures");
        return;
    }
    SurfacePtr image = convert(*make_surface(kScreenWidth, kScreenHeight), Alpha::opaque);
    cv::Mat sized;
    bench::FrameSamples samples;
    for (auto _ : state) {
        samples.start();
        if (direct) {
            convert_direct(frame, sized, *image);
            benchmark::DoNotOptimize(image->pixels);
        } else {
            SurfacePtr made = convert_rgb(frame);
            benchmark::DoNotOptimize(made->pixels);
        }
        samples.stop();
    }
    samples.report(state);
    state.SetLabel("budget:stage");
}
BENCHMARK(BM_VideoFrameConversion)
    ->ArgNames({"direct", "width", "height"})
    ->Args({0, 1280, 720})
    ->Args({1, 1280, 720})
    ->Args({0, 640, 360})
    ->Args({1, 640, 360})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
