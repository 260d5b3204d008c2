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
# Analytics settings handed to the control page (the program itself sends no analytics). The committed
# values are placeholders of the right form; a deployment sets its own.
set(TARVELLO_MIXPANEL_TOKEN_PRODUCTION "cef4af2e43fc127cdabf8cd2d7b5c3a4" CACHE STRING "Mixpanel token, production")
set(TARVELLO_MIXPANEL_TOKEN_BETA "c0c0a4ac3ef8e6fa31ac4178f60da51e" CACHE STRING "Mixpanel token, beta")
set(TARVELLO_MIXPANEL_TOKEN_STAGING "536f43a6039ed4461fa130dd290eaa6d" CACHE STRING "Mixpanel token, staging")
set(TARVELLO_POSTHOG_KEY_PRODUCTION "hFDe-g6Fcjue7aNPM29-o0XXTw2n1OeuqOXBLSlz9-6" CACHE STRING "PostHog key, production")
set(TARVELLO_POSTHOG_KEY_STAGING_BETA "phc_WMaaUxLETFAvEphh2rM5TExqBVue1BfiruU6b40GQGr"
    CACHE STRING "PostHog key, staging and beta")
set(TARVELLO_POSTHOG_HOST_PRODUCTION "https://events.tarvello.app/event" CACHE STRING "PostHog host, production")
set(TARVELLO_POSTHOG_HOST_BETA "https://events.beta.tarvello.app/event" CACHE STRING "PostHog host, beta")
set(TARVELLO_POSTHOG_HOST_BETA2 "https://events.beta2.tarvello.app/event" CACHE STRING "PostHog host, second beta")
set(TARVELLO_POSTHOG_HOST_STAGING1 "https://events.dev1.tarvello.dev/event" CACHE STRING "PostHog host, first staging")
set(TARVELLO_POSTHOG_HOST_STAGING2 "https://events.dev2.tarvello.dev/event" CACHE STRING "PostHog host, second staging")
