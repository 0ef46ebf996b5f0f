// Messages that other programs send to the running program's socket.
#include "FuzzSupport.h"
#include "MessageSocket.h"
#include "PVWinPipeThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message = pvfuzz::Bytes(data, size);
    const CPVWinPipeThread::Answer answer = CPVWinPipeThread::AnswerMessage(message);
    pvfuzz::Require(answer.reply.size() <= pvplatform::kMaxSocketMessage, "a reply fits in one message");
    (void)HexToString(pvfuzz::Text(message));
    // The same bytes now serve as a link: wrapped as the launcher would send them, they must come
    // back unchanged from AnswerMessage.
    if (message.size() <= pvplatform::kMaxAddLinkBytes) {
        const CPVWinPipeThread::Answer own =
            CPVWinPipeThread::AnswerMessage(pvplatform::MakeAddLinkMessage(message));
        const wxString link = wxString::FromUTF8(message.data(), message.size());
        // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so such input, like
        // an empty one, leaves no link to compare.
        if (!link.empty()) {
            pvfuzz::Require(own.addLink && own.link == link, "the launcher's message hands over its link");
        }
    }
    return 0;
}
