const invoke = window.__BRENVIK__ ? window.__BRENVIK__.invoke : async () => null;
invoke('get_connection_status').then((port) => {
  document.getElementById('status').textContent = port ? `Connected (${port})` : 'Disconnected';
});
