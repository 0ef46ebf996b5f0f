#pragma once

namespace pvlocal {

class LocalService {
public:
    LocalService() = default;
};

}  // namespace pvlocal
