#include "libpvapicore.h"

namespace libpvapi {
namespace core {

Transport::Transport(TransportSettings settings) : m_settings(std::move(settings)) {}

TransferResult Transport::Transfer(const TransferRequest& request) {
    return Run(request, kMaxRedirects);
}

TransferResult Transport::Run(TransferRequest request, int) {
    TransferResult result;
    result.code = -1;
    result.response = "transport not ready";
    result.log = request.log;
    return result;
}

}  // namespace core
}  // namespace libpvapi
