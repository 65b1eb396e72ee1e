export { isNativeShell, invoke, listen, BRIDGE_UNAVAILABLE } from "./bridge";
export type { NativeEvent, NativeBridge, UnlistenFn } from "./bridge";
export { usesNativeTransport, rewriteDevComputerUrl } from "./transport";
export { hostFetch, encodeHostRequestBody, flattenHeaders, responseFromHost } from "./hostFetch";
export type { HostFetchOptions, HostHttpRequest, HostHttpResponse } from "./hostFetch";
export { hostEventStream } from "./hostEventStream";
export type { HostEventStreamHandlers, HostSseChunk, StopFn } from "./hostEventStream";
export { ShellWebSocket } from "./shellWebSocket";
export type { ShellMessageEvent } from "./shellWebSocket";
export { bytesToBase64, base64ToBytes } from "./base64";
export {
  getOrCreateIdentity,
  signEvent,
  signEventInPage,
  ensureBrowserIdentity,
  loadBrowserIdentity,
  cachedBrowserIdentity,
  fetchPreviewIdentity,
  isPreviewHost,
  isPreviewIdentityRequired,
  identityPolicyForHost,
  PreviewIdentityRequiredError,
  PREVIEW_IDENTITY_REQUIRED_MESSAGE,
  BROWSER_IDENTITY_KEY,
} from "./identity";
export type { IdentityInfo, SignRequest, SignedEvent, KeyPair, IdentityPolicy } from "./identity";
export { createStore, useStore, useStoreSnapshot } from "./store";
export type { Store, Listener } from "./store";
export {
  SETTINGS_KEY,
  SETTINGS_SECTIONS,
  DEFAULT_CUSTOM_EMOJI,
  NOTIFICATION_SOUND_KINDS,
  DEFAULT_CHANNEL_TEMPLATES,
  defaultSettings,
  loadSettings,
  getSettings,
  saveSettings,
  updateSettings,
  subscribeSettings,
  useSettings,
  useUpdateSettings,
  normalizeAppearance,
  clampGlassOpacity,
  effectiveAppearance,
  isSettingsSection,
} from "./settings";
export type { AppSettings, AppearanceSettings, SettingsSection, SettingsChange, ChannelTemplate } from "./settings";
export {
  FEATURE_MANIFEST,
  FEATURE_OVERRIDES_KEY,
  INVALID_MANIFEST_WARNING,
  readFeatureManifest,
  parseTenantFeatureDefaults,
  readFeatureOverrides,
  resolveFeatureEnabled,
  subscribeFeatureOverrides,
  setFeatureOverride,
  useFeatureEnabled,
  useFeatureToggle,
  FeatureGate,
  RAIL_MODULES,
  RAIL_MODULE_IDS,
  roleHasModule,
  visibleRailModules,
  railModuleById,
  isRailModuleActive,
  isRailModuleAvailable,
  isDeveloperMode,
  isDemoSeedEnabled,
} from "./featureFlags";
export type { FeatureFlag, FeatureManifest, FeatureGateProps, RailModule, RailModuleId } from "./featureFlags";
export {
  BUILD_CONFIG,
  buildVariable,
  DEFAULT_TENANT_HOST,
  DEFAULT_LOCAL_RELAY_URL,
  ISOLATED_COMPUTER_HOST,
  PREVIEW_HOST,
  UPDATE_HOST,
  pageBuildVersion,
  TENANT_AGENT_PUBKEY,
  LOCAL_AGENT_PUBKEY,
} from "./buildConfig";
export type { BuildConfig } from "./buildConfig";
export {
  HOST_REGISTRY_KEY,
  RESERVED_COMMUNITY_SLUGS,
  isLoopbackHost,
  hostFromUrl,
  validateCommunitySlug,
  defaultCommunityName,
  communityHostForSlug,
  communitySlugFromHost,
  isCommunityHost,
  hostOriginForHost,
  makeCommunityHost,
  hostOfTenantUrl,
  defaultCommunity,
  defaultHostRegistry,
  mergeStoredRegistry,
  loadHostRegistry,
  getHostRegistry,
  activeCommunity,
  storedActiveTenantUrl,
  registerCommunity,
  registerAndActivateCommunity,
  communityFromHost,
  switchCommunity,
  switchCommunityNotify,
  removeCommunity,
  subscribeHostRegistry,
  notifyHostRegistryListeners,
} from "./communities";
export type { CommunityHost, HostRegistry, CommunityInput, SlugValidation, SwitchOptions } from "./communities";
export {
  normalizeTenantUrl,
  httpOriginOf,
  isRemoteTenant,
  isInternalRelayHost,
  isTenantDomainHost,
  configuredServiceBase,
  isolatedComputerBases,
  isLocalHarnessUrl,
  resolveServiceConfig,
  trySpawnComputerUseDriver,
  probeUrl,
  PROBE_TIMEOUT_MS,
  DEFAULT_COMPUTER_DESK_SOURCE,
  normalizeComputerDeskSource,
  isLocalComputerDesk,
  localComputerEndpoints,
  isLocalNoVncUrl,
} from "./serviceConfig";
export type {
  ServiceConfig,
  CuaStatus,
  ComputerDeskSource,
  IsolatedComputerBases,
  LocalComputerEndpoints,
} from "./serviceConfig";
export {
  APP_TITLE,
  DRAG_REGION_ATTRIBUTE,
  WINDOW_RESIZE_HANDLES,
  getCurrentWindowSafe,
  isInsideNoDragRegion,
  withCurrentWindow,
} from "./windowChrome";
export type { ResizeHandle } from "./windowChrome";
export type { FrameworkWindow, ResizeDirection } from "./frameworkWindow";
export { AppFrame, ThemeGradientLayer, WindowResizeHandles, ShellContentFrame } from "./AppFrame";
export { AppTopChrome, TopChrome } from "./AppTopChrome";
export type { AppTopChromeProps } from "./AppTopChrome";
export { WindowControls } from "./WindowControls";
export { getAppVersion, versionLabel, getInstallKind, pageVersion } from "./appVersion";
export { AppVersionLabel } from "./AppVersionLabel";
export {
  INSTALL_KINDS,
  INSTALL_KIND_LABELS,
  INSTALL_KIND_ARTIFACT_SUFFIX,
  normalizeInstallKind,
  detectArch,
  detectUpdatePlatform,
  updaterTargetKeys,
} from "./updatePlatform";
export type { InstallKind, UpdateArch, UpdateOs, UpdatePlatform } from "./updatePlatform";
export {
  UPDATE_FEED_URL,
  DOWNLOAD_PAGE_URL,
  DOWNLOAD_PAGE_LABEL,
  UPDATE_FEED_TIMEOUT_MS,
  parseUpdateFeed,
  fetchUpdateFeed,
  feedEntry,
  windowsInstallerEntry,
} from "./updateFeed";
export type { UpdateFeed, UpdateArtifactEntry, FetchUpdateFeedOptions } from "./updateFeed";
export { compareVersions, parseVersion } from "./updateVersion";
export type { Version } from "./updateVersion";
export {
  pickUpdateArtifact,
  classifyUpdate,
  checkForUpdate,
  installUpdate,
  openUpdateDownloadPage,
} from "./updateCheck";
export type {
  UpdateArtifact,
  UpdateKind,
  UpdateClassification,
  UpdateRuntime,
  UpdateHandle,
  UpdateCheckResult,
} from "./updateCheck";
export { updateErrorMessage, updateSummaryText, cleanReleaseNotes } from "./updateTexts";
export type { UpdateSummaryInput } from "./updateTexts";
export {
  notificationPermissionCache,
  rememberNotificationPermission,
  nativeNotificationPermission,
  browserNotificationPermission,
  ensureNotificationPermission,
  sendNativeNotification,
  sendBrowserNotification,
} from "./notifications";
export type { NotificationContent } from "./notifications";
export { ShellErrorBoundary } from "./ShellErrorBoundary";
export type { ShellErrorBoundaryProps } from "./ShellErrorBoundary";
export { formatShellErrorReport, writeShellErrorLog } from "./shellErrorReport";
export { FOREIGN_FRAME_SANDBOX, foreignFrameSandbox, foreignFrameAttributes, showInForeignFrame } from "./frameSandbox";
export type { FrameSandboxToken } from "./frameSandbox";
