import type { Plugin } from "vite";
export declare const PAGE_POLICY_FILE: "content-security-policy.txt";
export declare function scriptHash(content: string | Uint8Array): string;
export declare function inlineScriptHashes(html: string): string[];
export declare function pagePolicy(values: { tenantHost?: string; isolatedComputerHost?: string; computerDesktopUrl?: string; scriptHashes?: readonly string[] }): string;
export declare function builtPageScriptHashes(dir: string): string[];
export declare function pagePolicyPlugin(): Plugin;
export declare function definedBuildValue(config: unknown, name: string): string;
