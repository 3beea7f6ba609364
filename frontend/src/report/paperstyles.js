// The report preview's own style sheet, put into the document head once at
// start-up as the style element #paperStyles.

const STYLE_ID = 'paperStyles';

const PAPER_CSS = `
dialog.modal.paperModal {
  width: min(calc(100vw - 24px), 1400px);
  max-width: 1400px;
  height: min(calc(100dvh - 24px), 1100px);
  max-height: min(calc(100dvh - 24px), 1100px);
  padding: 0;
  border: 0;
  border-radius: 20px;
  overflow: hidden;
  background: transparent;
}
dialog.modal.paperModal::backdrop {
  background: rgba(25, 31, 40, 0.50);
  backdrop-filter: blur(6px);
  -webkit-backdrop-filter: blur(6px);
}
dialog.modal.paperModal > .modalHead {
  position: sticky;
  top: 0;
  z-index: 10;
  display: flex;
  justify-content: space-between;
  align-items: center;
  gap: 12px;
  margin: 0;
  padding: 14px 16px;
  background: rgba(242, 244, 246, 0.92);
  border-bottom: 1px solid rgba(0, 0, 0, 0.08);
  backdrop-filter: blur(10px);
  -webkit-backdrop-filter: blur(10px);
}
.paperModalLead { min-width: 0; }
.paperModalActions {
  display: flex;
  gap: 8px;
  flex-wrap: wrap;
  justify-content: flex-end;
  flex-shrink: 0;
}
.paperViewport {
  height: calc(100% - 74px);
  overflow: auto;
  padding: 18px;
  box-sizing: border-box;
  background:
    radial-gradient(ellipse at 50% 0%, rgba(120, 128, 140, 0.22), rgba(120, 128, 140, 0) 60%),
    linear-gradient(180deg, #eef0f3 0%, #e6e9ed 100%);
}
.paperSheet {
  width: min(1120px, 100%);
  margin: 0 auto;
  background: #fff;
  color: #191f28;
  border: 1px solid rgba(0, 0, 0, 0.10);
  border-radius: 16px;
  box-shadow: 0 18px 48px rgba(0, 0, 0, 0.18);
  box-sizing: border-box;
}
.paperContent {
  padding: 18mm 16mm;
  font-family: var(--font-family, system-ui, -apple-system, "Apple SD Gothic Neo", "Noto Sans KR", sans-serif);
  line-height: 1.55;
  word-break: keep-all;
  overflow-wrap: anywhere;
  box-sizing: border-box;
}
/* A long case lays out only the sections in view. */
.paperSection { content-visibility: auto; contain-intrinsic-size: auto 600px; }
/* Laid out ahead while the page was idle. */
.paperSection.paperDrawn { content-visibility: visible; }
.paperTitle { margin: 0; font-size: 26px; font-weight: 900; letter-spacing: -0.6px; line-height: 1.25; }
.paperMeta { margin: 6px 0 18px; font-size: 12px; color: rgba(0, 0, 0, 0.55); }
.paperH { margin: 26px 0 10px; font-size: 15px; font-weight: 900; }
.paperHint { margin-top: 8px; font-size: 12px; color: rgba(0, 0, 0, 0.55); }
.paperContent .muted { color: rgba(0, 0, 0, 0.55); font-size: 12px; }
.paperGrid {
  display: grid;
  grid-template-columns: 150px 1fr;
  gap: 10px 16px;
  padding: 16px;
  border: 1px solid rgba(0, 0, 0, 0.10);
  border-radius: 14px;
  background: #fbfbfc;
}
.paperK { font-size: 12px; font-weight: 900; color: rgba(0, 0, 0, 0.55); }
.paperV { font-size: 14px; font-weight: 650; overflow-wrap: anywhere; }
.paperContent code {
  font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace;
  font-size: 12px;
  padding: 1px 6px;
  border-radius: 999px;
  background: rgba(17, 24, 39, 0.06);
  overflow-wrap: anywhere;
}
.paperFactDay, .advisorBlock {
  margin: 0 0 10px;
  padding: 12px 14px;
  border-radius: 14px;
  border: 1px solid rgba(0, 0, 0, 0.08);
}
.advisorBlock { background: rgba(17, 24, 39, 0.06); border-color: transparent; }
.advisorTitle, .paperFactKey { font-weight: 900; }
.advisorBody { margin-top: 6px; white-space: pre-wrap; }
.paperFactDay ul, .paperSteps { margin: 6px 0 0; padding-left: 18px; }
.paperContent .chips, .paperReason { display: flex; flex-wrap: wrap; gap: 6px; margin-top: 6px; }
.paperContent .chip {
  display: inline-flex;
  align-items: center;
  height: 26px;
  padding: 0 10px;
  border-radius: 999px;
  font-size: 12px;
  font-weight: 850;
  background: rgba(17, 24, 39, 0.04);
  border: 1px solid rgba(0, 0, 0, 0.08);
  white-space: nowrap;
}
.paperContent .chip.chipTone { background: rgba(17, 24, 39, 0.10); color: #111827; border-color: transparent; }
.paperTable { width: 100%; border-collapse: collapse; table-layout: fixed; }
.paperTable th, .paperTable td {
  border: 1px solid rgba(0, 0, 0, 0.10);
  padding: 9px 10px;
  vertical-align: top;
  font-size: 13px;
  line-height: 1.45;
  text-align: left;
  overflow-wrap: anywhere;
}
.paperTable th { background: #f5f7fb; font-weight: 900; }
.paperTable td code { padding: 0 2px; font-size: 11px; word-break: break-all; }
.paperTable td code.paperId { word-break: normal; }
.paperTable td code.paperId span { display: inline-block; white-space: nowrap; }
.paperTable td .muted { margin-top: 4px; }
.paperSignGrid { display: grid; grid-template-columns: 1fr 1fr; gap: 14px; }
.sigBox { border: 1px solid rgba(0, 0, 0, 0.12); border-radius: 14px; padding: 12px 14px; }
.sigTitle { font-weight: 900; }
.sigLine { height: 42px; border-bottom: 1px solid rgba(0, 0, 0, 0.30); margin-bottom: 6px; }
@media (max-width: 960px) {
  dialog.modal.paperModal {
    width: min(calc(100vw - 16px), 1000px);
    height: min(calc(100dvh - 16px), 1000px);
    max-height: min(calc(100dvh - 16px), 1000px);
    border-radius: 18px;
  }
  .paperModalActions .btn { height: 38px; }
  .paperContent { padding: 18px 16px 22px; }
  .paperTitle { font-size: 23px; }
  .paperGrid { grid-template-columns: 112px 1fr; }
}
@media (max-width: 720px) {
  dialog.modal.paperModal {
    width: calc(100vw - 8px);
    max-width: calc(100vw - 8px);
    height: calc(100dvh - 8px);
    max-height: calc(100dvh - 8px);
  }
  dialog.modal.paperModal > .modalHead { flex-direction: column; align-items: stretch; }
  .paperModalActions { display: grid; grid-template-columns: 1fr 1fr; width: 100%; }
  .paperModalActions .btn { width: 100%; }
  .paperViewport { height: calc(100% - 116px); }
  .paperTitle { font-size: 20px; }
  .paperGrid { grid-template-columns: 1fr; }
  .paperSignGrid { grid-template-columns: 1fr; }
  .paperTableResponsive colgroup, .paperTableResponsive thead { display: none; }
  .paperTableResponsive, .paperTableResponsive tbody, .paperTableResponsive tr, .paperTableResponsive td { display: block; width: 100%; box-sizing: border-box; }
  .paperTableResponsive tr {
    border: 1px solid rgba(0, 0, 0, 0.10);
    border-radius: 14px;
    background: #fff;
    margin-bottom: 10px;
    overflow: hidden;
  }
  .paperTableResponsive td { border: 0; border-bottom: 1px solid rgba(0, 0, 0, 0.06); }
  .paperTableResponsive td:last-child { border-bottom: 0; }
  .paperTableResponsive td::before {
    content: attr(data-label);
    display: block;
    font-size: 11px;
    font-weight: 900;
    color: rgba(0, 0, 0, 0.55);
    margin-bottom: 2px;
  }
}
@media (max-width: 420px) {
  .paperModalActions { grid-template-columns: 1fr; }
  .paperViewport { height: calc(100% - 156px); padding: 10px; }
  dialog.modal.paperModal > .modalHead { padding: 12px; gap: 8px; }
  .paperContent { padding: 14px 12px 18px; }
}
@media print {
  @page { size: A4; margin: 12mm; }
  dialog.modal.paperModal, .paperViewport { background: #fff; }
  .paperSheet { width: auto; margin: 0; border: 0; border-radius: 0; box-shadow: none; }
  .paperContent { padding: 0; }
  .paperSection { content-visibility: visible; }
}
`;

export function paperStyleText() {
  return PAPER_CSS;
}

export function injectPaperStyles(doc = globalThis.document) {
  if (!doc || !doc.head || doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = paperStyleText();
  doc.head.appendChild(style);
}
