// Feature switches: the manifest compiled into the page, this device's overrides, the tenants'
// build-time defaults and the rule that combines them; the primary menu's modules and who sees them.
import { Fragment, createElement, useCallback, type ReactNode } from "react";
import compiledManifest from "./preview-features.json";
import { isRecord, parseJson } from "./jsonValue";
import { BUILD_CONFIG } from "./buildConfig";
import { createStore, useStoreSnapshot } from "./store";
import { readStoredJson, storeText } from "./webStorage";

export interface FeatureFlag {
  id: string;
  name: string;
  description: string;
  defaultEnabled: boolean;
  platforms: string[];
}

export interface FeatureManifest {
  version: number;
  features: FeatureFlag[];
}

export const INVALID_MANIFEST_WARNING = "[FeatureFlags] preview-features.json invalid; using empty manifest.";

/** The manifest as compiled in when it is an object with a list of features; else an empty one. */
export function readFeatureManifest(raw: unknown): FeatureManifest {
  if (typeof raw === "object" && raw !== null && Array.isArray((raw as { features?: unknown }).features)) {
    return raw as FeatureManifest;
  }
  console.warn(INVALID_MANIFEST_WARNING);
  return { version: 1, features: [] };
}

export const FEATURE_MANIFEST: FeatureManifest = readFeatureManifest(compiledManifest);

/** A new manifest version starts without the overrides of the one before. */
export const FEATURE_OVERRIDES_KEY = `platform-feature-overrides-v${FEATURE_MANIFEST.version}`;

function manifestFeature(id: string): FeatureFlag | undefined {
  return FEATURE_MANIFEST.features.find((feature) => feature.id === id);
}

/** Only the entries whose value is a flag (and, when `known` is given, whose id it accepts). */
function flagEntries(value: unknown, known?: (id: string) => boolean): Record<string, boolean> {
  const flags: Record<string, boolean> = {};
  if (!isRecord(value)) return flags;
  for (const [id, flag] of Object.entries(value)) {
    if (typeof flag === "boolean" && (!known || known(id))) flags[id] = flag;
  }
  return flags;
}

/** The tenants' defaults from their build value: a JSON object of feature id to flag. */
export function parseTenantFeatureDefaults(text: string | null | undefined): Record<string, boolean> {
  return flagEntries(parseJson(text?.trim()));
}

const TENANT_FEATURE_DEFAULTS = parseTenantFeatureDefaults(BUILD_CONFIG.VITE_TENANT_FEATURE_DEFAULTS);

/** This device's overrides, read afresh every time; entries for unknown features are dropped. */
export function readFeatureOverrides(): Record<string, boolean> {
  return flagEntries(readStoredJson("local", FEATURE_OVERRIDES_KEY), (id) => manifestFeature(id) !== undefined);
}

/** Override first, then the tenants' default, then the manifest's; a feature it does not know is on. */
export function resolveFeatureEnabled(featureId: string): boolean {
  const feature = manifestFeature(featureId);
  if (!feature) return true;
  const override = readFeatureOverrides()[featureId];
  if (override !== undefined) return override;
  return TENANT_FEATURE_DEFAULTS[featureId] ?? feature.defaultEnabled;
}

// The overrides live in local storage; this store only carries the version and the listeners.
const overrideListeners = createStore(() => null);

/** Called after this window sets an override and when another window changes the overrides. */
export function subscribeFeatureOverrides(listener: () => void): () => void {
  const stop = overrideListeners.subscribe(listener);
  const onStorage = (event: StorageEvent) => {
    // A null key is the other window clearing its storage.
    if (event.key === FEATURE_OVERRIDES_KEY || event.key === null) listener();
  };
  window.addEventListener("storage", onStorage);
  return () => {
    stop();
    window.removeEventListener("storage", onStorage);
  };
}

export function setFeatureOverride(featureId: string, enabled: boolean): void {
  const overrides = readFeatureOverrides();
  overrides[featureId] = enabled;
  if (!storeText("local", FEATURE_OVERRIDES_KEY, JSON.stringify(overrides))) throw new Error("This window has no local storage to keep feature settings in.");
  overrideListeners.notify();
}

const overridesSource = { subscribe: subscribeFeatureOverrides };
const overridesText = () => JSON.stringify(readFeatureOverrides());

/** Whether a feature is on; the view renders again when the overrides change. */
export function useFeatureEnabled(featureId: string): boolean {
  useStoreSnapshot(overridesSource, overridesText);
  return resolveFeatureEnabled(featureId);
}

/** [on, set]: the setter stores this device's override for the feature. */
export function useFeatureToggle(featureId: string): [boolean, (enabled: boolean) => void] {
  const enabled = useFeatureEnabled(featureId);
  const setEnabled = useCallback((next: boolean) => setFeatureOverride(featureId, next), [featureId]);
  return [enabled, setEnabled];
}

export interface FeatureGateProps {
  feature: string;
  children?: ReactNode;
  fallback?: ReactNode;
}

export function FeatureGate({ feature, children, fallback = null }: FeatureGateProps) {
  return createElement(Fragment, null, useFeatureEnabled(feature) ? children : fallback);
}

// ---- the primary menu ------------------------------------------------------------------------

export type RailModuleId = "inbox" | "workflows" | "sales" | "brain" | "builder" | "boards" | "studio";

export interface RailModule {
  id: RailModuleId;
  label: string;
  /** The route view the module opens. */
  view: string;
  path: string;
  featureId?: string;
  testId: string;
  railModule: RailModuleId;
}

function railModule(id: RailModuleId, label: string, view: string, path: string, featureId: string): RailModule {
  return { id, label, view, path, featureId, testId: `open-${id}-view`, railModule: id };
}

export const RAIL_MODULES: readonly RailModule[] = [
  railModule("inbox", "Inbox", "home", "/", "inbox"),
  railModule("workflows", "Workflows", "workflows", "/workflows", "workflows"),
  railModule("sales", "Sales", "sales", "/sales", "nativeSales"),
  railModule("brain", "Brain", "brain", "/brain", "aiChat"),
  railModule("builder", "Builder", "builder", "/builder", "builder"),
  railModule("boards", "Boards", "boards", "/boards", "boards"),
  railModule("studio", "Studio", "studio", "/studio", "studio"),
];

/** The modules that may stand in the primary menu. */
export const RAIL_MODULE_IDS: readonly RailModuleId[] = ["inbox", "workflows", "sales", "brain", "builder", "boards", "studio"];

const BUILDER_MODULES = [
  "inbox", "agents", "workflows", "projects", "pulse", "sales", "brain", "builder", "boards", "studio", "forums",
];

const MODULES_BY_ROLE: Readonly<Record<string, readonly string[]>> = {
  builder: BUILDER_MODULES,
  admin: BUILDER_MODULES,
  sales: ["inbox", "agents", "sales", "brain", "boards"],
  support: ["inbox", "agents", "brain", "boards"],
};

export function roleHasModule(role: string, moduleId: string): boolean {
  return Object.hasOwn(MODULES_BY_ROLE, role) && (MODULES_BY_ROLE[role] ?? []).includes(moduleId);
}

/** The menu rows for a role, in order: each open to the role and with its feature on. */
export function visibleRailModules(role: string, featureOn: (featureId: string) => boolean): RailModule[] {
  return RAIL_MODULES.filter(
    (row) =>
      RAIL_MODULE_IDS.includes(row.id) &&
      roleHasModule(role, row.id) &&
      (row.featureId === undefined || featureOn(row.featureId)),
  );
}

export function railModuleById(id: string): RailModule | undefined {
  return RAIL_MODULES.find((row) => row.id === id);
}

/** The inbox is active on the home view; any other module on its own view. */
export function isRailModuleActive(id: string, view: string): boolean {
  return railModuleById(id)?.view === view;
}

/** Every module is available in this build. */
export function isRailModuleAvailable(): boolean {
  return true;
}

/** The developer tools and the developer role apply in this build. */
export function isDeveloperMode(): boolean {
  return true;
}

/** The demo seed is off in this build. */
export function isDemoSeedEnabled(): boolean {
  return false;
}
