// SPDX-License-Identifier: Apache-2.0
// A flood of logins for codes that are no user's, sent to orvane-server over the
// protocol from several threads at once, for the end-to-end scripts:
//   orvane-login-storm HOST:PORT ATTEMPTS THREADS
// Prints "refused N, other M, seconds S, median_ms T" and exits 0 when every attempt
// was answered REFUSED; a call that failed or was accepted counts as other.

#include "server/remote/orvane.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: orvane-login-storm HOST:PORT ATTEMPTS THREADS\n");
        return 2;
    }
    const std::string address = argv[1];
    const int attempts = std::atoi(argv[2]);
    const int threads = std::max(1, std::atoi(argv[3]));
    namespace wire = orvane::server::remote;
    const auto channel = grpc::CreateChannel(address, grpc::InsecureChannelCredentials());
    std::atomic<int> next{0};
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    std::mutex timesMutex;
    std::vector<double> times;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            const auto stub = wire::AppService::NewStub(channel);
            std::vector<double> mine;
            for (int i = next++; i < attempts; i = next++) {
                wire::LoginRequest request;
                request.set_user("Z" + std::to_string(i)); // a code of its own each time
                request.set_password("adivinanza");
                wire::LoginReply reply;
                grpc::ClientContext context;
                context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(120));
                const auto began = std::chrono::steady_clock::now();
                const grpc::Status status = stub->Login(&context, request, &reply);
                mine.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
                if (status.ok() && reply.outcome() == wire::LoginReply::REFUSED && reply.session().empty())
                    ++refused;
                else
                    ++other;
            }
            std::lock_guard lock(timesMutex);
            times.insert(times.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double median = 0;
    if (!times.empty()) {
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        median = times[times.size() / 2];
    }
    std::printf("refused %d, other %d, seconds %.1f, median_ms %.1f\n", refused.load(), other.load(), seconds, median);
    return other.load() == 0 && refused.load() == attempts ? 0 : 1;
}
