// Run by the application-side end-to-end test, which holds the real model
// and agent bridge and passes its folders in this process's environment:
// the official client asks for a fresh scan, then restores RECEIPT_ID.
// Exits 0 when every answer is the expected one.
import assert from 'node:assert/strict';
import { CALL_OPTIONS, connect, sanitizerReport } from './client.mjs';

const FOLDERS = ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'XDG_RUNTIME_DIR'];
const home = { env: Object.fromEntries(FOLDERS.filter((k) => process.env[k]).map((k) => [k, process.env[k]])) };
const receiptID = process.env.RECEIPT_ID;
assert.ok(receiptID, 'Set RECEIPT_ID to the receipt to restore.');

const session = await connect({ home });
try {
  const call = (name, args) => session.client.callTool({ name, arguments: args }, undefined, CALL_OPTIONS);

  const suggestions = await call('cleanup_suggestions', { refresh: true });
  assert.equal(suggestions.isError, false, JSON.stringify(suggestions));
  assert.equal(suggestions.structuredContent.refresh, 'Fresh scan finished.', JSON.stringify(suggestions));
  console.log(`refresh: ${suggestions.structuredContent.refresh}`);

  const restored = await call('restore_cleanup', { receipt_id: receiptID });
  assert.equal(restored.isError, false, JSON.stringify(restored));
  assert.match(restored.structuredContent.result, /^Restored 1 item \(.+\) to where it was\.$/);
  console.log(`restore: ${restored.structuredContent.result}`);
} finally {
  await session.client.close();
}
const report = sanitizerReport(session.errorOutput());
assert.equal(report, null, session.errorOutput());
