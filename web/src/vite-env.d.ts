/// <reference types="vite/client" />

// Build values (vite.config.ts, from config/deployment.json). Page code reads them through
// src/platform/buildConfig.ts only.
interface ImportMetaEnv {
  readonly VITE_TENANT_HOST: string;
  readonly VITE_TENANT_URL: string;
  readonly VITE_DIRECTORY_HTTP_URL: string;
  readonly VITE_BRAIN_HTTP_URL: string;
  readonly VITE_HARNESS_HTTP_URL: string;
  readonly VITE_COMPUTER_DESKTOP_URL: string;
  readonly VITE_ISOLATED_COMPUTER_HOST: string;
  readonly VITE_PREVIEW_HOST: string;
  readonly VITE_UPDATE_HOST: string;
  readonly VITE_PAGE_VERSION: string;
  readonly VITE_DISABLE_DEMO_SEED: string;
  readonly VITE_TENANT_FEATURE_DEFAULTS: string;
  readonly VITE_KAVEL_AUTH_RELAY_URL: string;
  readonly VITE_PUBLIC_TENANT_URL: string;
  readonly VITE_TLDRAW_LICENSE_KEY?: string;
  readonly VITE_TENANT_AGENT_PUBKEY: string;
  readonly VITE_LOCAL_AGENT_PUBKEY: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
