// The build's deployment values as the service tests assume them.
#pragma once

#include "service/Deployment.h"

namespace tarvello {

inline Deployment testDeployment() {
    Deployment deployment;
    deployment.productionApiHost = "api.example.test";
    deployment.activationHost = "activate.example.test";
    deployment.previewApiLabelPrefix = "api-pr-";
    deployment.stagingDomain = "staging.test";
    return deployment;
}

}  // namespace tarvello
