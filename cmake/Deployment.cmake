# Build-flavour settings of the information table and the deployment values of the service.
# Each is a cache setting so a deployment can override it with -D without touching the code.
set(TARVELLO_APP_ID "app.tarvello.screen" CACHE STRING "Application (bundle) identifier")
set(TARVELLO_SHORT_VERSION "${PROJECT_VERSION}" CACHE STRING "Short version string")
set(TARVELLO_BUILD_NUMBER "1" CACHE STRING "Build number")
set(TARVELLO_PRERELEASE "" CACHE STRING "Prerelease tag (empty for a release)")
set(TARVELLO_RUN_MODE "" CACHE STRING "Run mode of this build flavour (empty: production)")
set(TARVELLO_RUN_PREVIEW_ENVIRONMENT "" CACHE STRING "Preview environment of this build flavour")
set(TARVELLO_RUN_API_BASE_URL "" CACHE STRING "API base URL override of this build flavour")
set(TARVELLO_RUN_ACTIVATION_URL "" CACHE STRING "Activation page URL override of this build flavour")
set(TARVELLO_PRODUCTION_API_HOST "api.tarvello.app" CACHE STRING "Production API host name")
set(TARVELLO_ACTIVATION_HOST "activate.tarvello.app" CACHE STRING "Host of the activation web page")
set(TARVELLO_STAGING_LABEL "staging" CACHE STRING "Label of the staging environments")
set(TARVELLO_STAGING_DOMAIN "tarvello.dev" CACHE STRING "Domain of the staging and preview environments")
set(TARVELLO_PINNED_HOSTS "api.staging.tarvello.dev;api.staging2.tarvello.dev;api.beta.tarvello.app;api.tarvello.app;cdn.tarvello.app"
    CACHE STRING "Hosts whose root certificate key is pinned")
set(TARVELLO_PIN_SHA256 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="
    CACHE STRING "Base64 SHA-256 of the pinned root public key")
# The first label of a numbered preview environment's API host is this text followed by the environment
# number (it must end in "pr-"); its activation host's first label is "pr-" and the number. Both lie under
# TARVELLO_STAGING_DOMAIN.
set(TARVELLO_PREVIEW_API_LABEL_PREFIX "api-pr-" CACHE STRING "First-label text of preview API hosts before the number")
# Root URL of the service's web application, sent as "Referer" with every call and download.
set(TARVELLO_WEB_APP_URL "https://app.tarvello.app/" CACHE STRING "Web application root URL (Referer)")
