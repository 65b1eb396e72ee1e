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
