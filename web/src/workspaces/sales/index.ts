export * from "./model";
export * from "./directory";
export * from "./hooks";
export { LazySalesPage } from "./LazySalesPage";
export type { SalesPageProps } from "./SalesPage";
