# Deployment settings (built-in hosts, update key) live in config/deployment.json, which both the
# native build and the page build read, so the two can never disagree.
file(READ ${PROJECT_SOURCE_DIR}/config/deployment.json TAVRIN_DEPLOYMENT_JSON)
string(JSON TAVRIN_TENANT_HOST GET "${TAVRIN_DEPLOYMENT_JSON}" tenantHost)
string(JSON TAVRIN_ISOLATED_COMPUTER_HOST GET "${TAVRIN_DEPLOYMENT_JSON}" isolatedComputerHost)
string(JSON TAVRIN_UPDATE_HOST GET "${TAVRIN_DEPLOYMENT_JSON}" updateHost)
string(JSON TAVRIN_UPDATER_PUBKEY GET "${TAVRIN_DEPLOYMENT_JSON}" updaterPubkey)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/config/deployment.json)
configure_file(${PROJECT_SOURCE_DIR}/cmake/deployment.hpp.in ${PROJECT_BINARY_DIR}/generated/deployment.hpp @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
