export declare const MAIN_BUNDLE_BUDGET: number;
export interface ManifestChunk {
  file: string;
  isEntry?: boolean;
  imports?: string[];
  dynamicImports?: string[];
}
export declare function mainBundleFiles(manifest: Record<string, ManifestChunk>): string[];
export declare function storedSize(bytes: Uint8Array): number;
export declare function inlinedWasmModules(text: string): number;
